#pragma once
// The current drawing context of a thread (a stack, as focusing nests), focus
// on bitmaps, and small helpers on graphics contexts and bitmaps.
#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace VelloraGraphicsContextAdditions {

// The innermost current context of this thread, null when none.
vl::GraphicsContext* currentContext();
// Makes ctx current (not owned) until the matching pop.
void pushCurrentContext(vl::GraphicsContext* ctx);
void popCurrentContext();

// The current context's transform from user space to its base space;
// identity without a current context.
vl::AffineTransform currentTransform();
// The point moved to the centre of its device pixel in the current context
// (unchanged without one).
vl::Point prettyPoint(vl::Point p);

// An image-filter context that renders on the processor alone: on the
// calling thread, without the renderer's worker threads (kept for the process).
vl::FilterContext& filterContextOnlyCPU();
// filterContextOnlyCPU() while the preference "VLOnlyCPU" is on, else the
// process's shared context. The shader balls render through it.
vl::FilterContext& filterContextByPrefs();

// Focus on a bitmap: saves the state and makes a context on the bitmap's
// pixels (its point space, y up) the current one; unlockFocus writes the
// drawing back into the bitmap and restores the previous context. pointScale
// is pixels per point (0: the bitmap's own pixel-to-point ratio). False when
// no context can be made. Focus must be paired on one thread.
bool lockFocus(const std::shared_ptr<vl::BitmapImageRep>& bitmap, double pointScale = 0);
void unlockFocus(const std::shared_ptr<vl::BitmapImageRep>& bitmap);

// Sets every byte of the pixels of rect (pixels, y counted from the bottom
// row, truncated to integers) to zero; the part outside the bitmap is ignored.
void clearRect(vl::BitmapImageRep& bitmap, const vl::Rect& rect);

}  // namespace VelloraGraphicsContextAdditions
