// Must not compile: the component's layers do not reach the forms.
#include <aafpack/AAFPack.h>
#include "forms/Forms.h"
