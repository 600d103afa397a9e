// Must not compile: the platform is the system's seam and knows no format.
#include "formats/pe/PEImage.h"
#include "platform/Platform.h"
