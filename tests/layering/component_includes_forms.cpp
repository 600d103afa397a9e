// Must not compile: the component's layers do not reach the forms.
#include "component/AAFPack.h"
#include "forms/Forms.h"
