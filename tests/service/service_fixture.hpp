#pragma once
// Moved to tests/support; kept so the files that include it by this path
// still build.
#include "support/database_fixture.hpp"
