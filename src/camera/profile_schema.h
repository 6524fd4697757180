#pragma once

#include "platform/storage/sqlite_schema.h"

namespace velgrane::platform::camera {

// created_at is the default of every updated_at column: the time the schema was declared.
storage::SchemaDef profile_schema(std::int64_t created_at);

} // namespace velgrane::platform::camera
