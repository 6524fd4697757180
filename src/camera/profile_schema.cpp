/*
 * Declares the tables and indexes of the camera profile database as plain data, without touching a
 * database. ProfileStorage passes the result to sync_schema when it opens a database for writing,
 * so names used in its queries must match those given here.
 */
#include "src/camera/profile_schema.h"

#include <string>

namespace velgrane::platform::camera {

storage::SchemaDef profile_schema(std::int64_t created_at)
{
    using storage::ColumnDef;
    // Column defaults are given as text. The time is fixed when the schema is declared, so it is
    // not the time at which a row is inserted.
    const std::string now = std::to_string(created_at);
    const ColumnDef id{"id", "TEXT", true};
    const ColumnDef is_published{"is_published", "INTEGER", false, false, "0"};
    const ColumnDef updated_at{"updated_at", "INTEGER", false, false, now};
    const ColumnDef data{"data", "BLOB"};
    const std::vector<ColumnDef> named{id, {"name", "TEXT"}, {"vendor_id", "TEXT"}, is_published, updated_at, data};

    storage::SchemaDef schema;
    // A profile's hash defaults to 0, the value by which ProfileStorage finds rows whose hash is
    // still to be filled in.
    schema.tables = {
        {"vendors", {id, {"name", "TEXT"}, is_published, updated_at, data}},
        {"models", named},
        {"formats", named},
        {"profiles",
         {id,
          {"hash", "INTEGER", false, false, "0"},
          {"caption", "TEXT"},
          is_published,
          {"is_video_enabled", "INTEGER", false, false, "0"},
          {"is_photo_enabled", "INTEGER", false, false, "0"},
          {"db_version", "INTEGER", false, false, "0"},
          updated_at,
          {"vendor_id", "TEXT"},
          {"model_id", "TEXT"},
          {"format_id", "TEXT"},
          {"revision", "INTEGER"},
          data}},
    };
    // The index on hash serves ProfileStorage's lookups, which all select by that column.
    schema.indexes = {
        {"idx_profiles_table_hash", "profiles", {"hash"}},
        {"idx_profile_caption", "profiles", {"caption"}},
        {"idx_profile_id", "profiles", {"vendor_id", "model_id", "format_id"}, true},
        {"idx_format_vendor_id", "formats", {"vendor_id"}},
        {"idx_format_name", "formats", {"name"}},
        {"idx_model_vendor_id", "models", {"vendor_id"}},
        {"idx_model_name", "models", {"name"}},
        {"idx_vendor_name", "vendors", {"name"}},
    };
    return schema;
}

} // namespace velgrane::platform::camera
