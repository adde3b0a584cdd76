// The database's private state, shared by the store's units.
#pragma once

#include "store/Database.h"
#include "store/Internal.h"

namespace store {

struct Database::Impl {
    detail::ConnectionPtr conn;
    detail::SchemaInfo schema;
};

} // namespace store
