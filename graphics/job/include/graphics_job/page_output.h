// Finishing touches on a spooled page: auto-enlarge (blow the drawn content up to fill the
// page) and the thumbnail file beside the driver.
#pragma once

#include "graphics_job/job_state.h"
#include "graphics_job/page_geometry.h"
#include "windows.h"

namespace graphics_job {

inline constexpr LONG THUMBNAIL_BOX_WIDTH = 160;
inline constexpr LONG THUMBNAIL_BOX_HEIGHT = 120;

// The job's resize-library binding in the form the blit engine takes.
graphics::ResizeBinding EngineResizeBinding(const JobState* state);

// With main_enlarge 1, rescales the inked extent `pageInk` of the current page spool file to
// fill the page (centred, aspect kept) on a canvas-coloured page and rewrites the file;
// `pageInk` becomes the placement. Nothing changes when the page cannot be read, the extent
// is empty or outside the page, or the resize fails. TRUE unless the new picture could not be
// allocated.
BOOL AutoEnlargePage(const JobState* state, const PageGeometry* geometry, RECT* pageInk);

// Scales the current page into the 160 x 120 box and writes it as a 24-bit BMP to `path`.
// The previous file stays as it was unless the write itself fails.
BOOL WriteThumbnailFile(const JobState* state, LPCWSTR path);
// The same to the printer's thumbnail file (driver stem + ".PRV"), written as the spooler.
BOOL WriteThumbnail(const JobState* state);

}  // namespace graphics_job
