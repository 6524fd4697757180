#pragma once

// The records exchanged with the benchmark service and written to the result file.
#include "network/records/hardware.h"
#include "network/records/measurement.h"
#include "network/records/resolution.h"
