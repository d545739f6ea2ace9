// Paints one demonstration frame: a gradient, a ball that moves across the
// picture from frame to frame, a sweeping bar, and the frame number in
// large digits, so that a viewer shows at a glance which frame it is.
#pragma once

#include <vector>

#include "framegen/targa_writer.h"

// Row 0 is the top of the picture.
std::vector<Rgb> paint_frame(int width, int height, int frame, int frame_count);
