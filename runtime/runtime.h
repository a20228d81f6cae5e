#pragma once
// What every program includes: the PC's services and the common runtime.
#include "runtime/banner.h"
#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/frame.h"
#include "runtime/platform/pc.h"
#include "runtime/program.h"
