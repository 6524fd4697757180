/*
 * Registers the shared Application environment during static initialisation, before any test runs;
 * googletest owns it.
 */
#include "tests/ui/ui_environment.h"

namespace {

const auto* environment = ::testing::AddGlobalTestEnvironment(new ui_test::ApplicationEnvironment);

} // namespace
