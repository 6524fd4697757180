#pragma once

// The signing toolkit: texts with check, digests, keys, seeds and signatures.
#include "network/signing/data.h"
#include "network/signing/digest.h"
#include "network/signing/error_category.h"
#include "network/signing/keys.h"
#include "network/signing/seed.h"
#include "network/signing/signature.h"
