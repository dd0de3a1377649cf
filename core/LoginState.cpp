#include "core/LoginState.h"

LoginStateRecord LoginState;
