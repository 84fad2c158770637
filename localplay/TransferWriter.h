// The writer's interface lives with the session, which holds the writer;
// the writer's own users include it from here.
#pragma once

#include "session/SessionHost.h"
