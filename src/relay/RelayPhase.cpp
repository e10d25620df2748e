#include "RelayPhase.h"
