/*
 * Describes the tables and indexes of a profile database as one constant value, built on the first
 * call and returned by reference from then on. make_storage hands it to storage::sync_schema,
 * while the SQL in ProfileStorage names the same tables and columns as plain text, so a renamed
 * column has to be changed there too.
 */
#include "src/film/profile_schema.h"

namespace velgrane::platform::film {

const storage::SchemaDef& profile_schema()
{
    static const storage::SchemaDef schema = [] {
        using storage::ColumnDef;
        const ColumnDef index{"index", "INTEGER", true, true};
        const ColumnDef instance_id{"instance_id", "INTEGER"};
        const ColumnDef updated_at{"updated_at", "INTEGER"};
        const ColumnDef hash{"hash", "INTEGER"};
        storage::SchemaDef s;
        // The flag and type columns of profiles repeat values held inside data, so that queries
        // can filter rows without decoding the record.
        s.tables = {
            {"profiles",
             {index,
              {"ordered_index", "INTEGER"},
              updated_at,
              {"id", "TEXT"},
              {"caption", "TEXT"},
              hash,
              {"revision", "INTEGER"},
              {"is_actual", "INTEGER", false, false, "1"},
              {"data", "BLOB"},
              {"db_version", "INTEGER", false, false, "0"},
              {"is_published", "INTEGER", false, false, "0"},
              {"is_video_enabled", "INTEGER", false, false, "1"},
              {"is_photo_enabled", "INTEGER", false, false, "1"},
              {"color_type", "INTEGER", false, false, "0"},
              {"film_type", "INTEGER", false, false, "0"}}},
            {"time_keys", {index, instance_id, updated_at, hash, {"time", "INTEGER"}}},
            {"instance", {index, instance_id, updated_at, hash}},
        };
        // idx_profiles_actual follows the lookup in get_by_hash: equality on hash and is_actual
        // first, the db_version range last, since SQLite cannot search by index columns that come
        // after a range.
        s.indexes = {
            {"idx_profiles_table_id", "profiles", {"id", "revision"}, true},
            {"idx_profiles_table_ordered_index", "profiles", {"ordered_index"}},
            {"idx_profiles_table_hash", "profiles", {"hash"}},
            {"idx_profiles_table_db_version", "profiles", {"db_version"}},
            {"idx_profiles_actual", "profiles", {"hash", "is_actual", "db_version"}},
            {"idx_time_keys_time", "time_keys", {"instance_id", "time"}},
            {"idx_instance", "instance", {"index"}},
            {"idx_instance_hash", "instance", {"hash"}},
        };
        return s;
    }();
    return schema;
}

} // namespace velgrane::platform::film
