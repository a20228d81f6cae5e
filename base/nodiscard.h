#pragma once
// [[nodiscard]] for enumerations: an outcome that must be looked at. Written
// through this name because the tree's clang-format misreads the attribute
// between `enum class` and the enumeration's name.
#define ZEL_NODISCARD [[nodiscard]]
