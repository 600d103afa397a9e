// Must not compile: the file formats do not reach the component model.
#include "classes/Parser.h"
#include "formats/version/VersionBlock.h"
