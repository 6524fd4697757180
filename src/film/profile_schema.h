#pragma once

#include "platform/storage/sqlite_schema.h"

namespace velgrane::platform::film {

// The schema shared by the film and the print profile database.
const storage::SchemaDef& profile_schema();

} // namespace velgrane::platform::film
