#include "platform/Accessibility.h"
