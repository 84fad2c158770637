// The messages the skinned controls send to their parents live with every
// other message of the client.
#pragma once

#include "platform/win/ClientMessages.h"

