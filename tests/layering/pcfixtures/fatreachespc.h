#pragma once
// A header of the FAT driver that reaches the PC above it: the layering
// tests list it among zelut_fat's sources, and the check must refuse it.
#include "runtime/platform/internals.h"
#include "runtime/platform/pc.h"
