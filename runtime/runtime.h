#pragma once
// What every program includes: the PC's services and the common runtime.
#include "runtime/banner.h"
#include "runtime/buffers.h"
#include "runtime/console.h"
#include "runtime/context.h"
#include "runtime/doserror.h"
#include "runtime/format.h"
#include "runtime/frame.h"
#include "runtime/layer.h"
#include "runtime/panels.h"
#include "runtime/printer.h"
#include "runtime/program.h"
#include "runtime/services.h"
