/*
 * Keeps an ordered list of alternative representations of one picture and picks, for a draw, the
 * one that suits the device resolution. The factories decode through ImageRep, take the size in
 * points from the first representation and return null when nothing was decoded. Drawing selects a
 * representation, converts the requested part into its point space and leaves the painting to it;
 * renderedBitmap goes through the same path. The table of named images is shared behind a mutex,
 * while an Image's own list has no lock.
 */
#include "Platform/Graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "Platform/Foundation/Log.h"

namespace vl {

VL_DEFINE_OBJECT(Image, Object)

void Image::registerProperties(ClassInfo& info) {
  info.property(Keys::size, &Image::size, &Image::setSize);
  info.property(Keys::isFlipped, &Image::isFlipped, &Image::setFlipped);
  info.property(Keys::isValid, &Image::isValid);
}

// Each representation is copied as well, so changing the size or page of one in the copy leaves
// the original's alone. The loop calls through r unchecked and relies on the list holding no null.
Image::Image(const Image& other)
    : Object(other), size_(other.size_), flipped_(other.flipped_), alignmentRect_(other.alignmentRect_) {
  reps_.reserve(other.reps_.size());
  for (const auto& r : other.reps_) reps_.push_back(r->copy());
}

std::shared_ptr<Image> Image::copy() const { return std::make_shared<Image>(*this); }

std::shared_ptr<Image> Image::imageWithRepresentation(std::shared_ptr<ImageRep> rep) {
  if (!rep) return nullptr;
  auto image = std::make_shared<Image>(rep->size());
  image->addRepresentation(std::move(rep));
  return image;
}

std::shared_ptr<Image> Image::imageWithData(const Data& data) {
  std::vector<std::shared_ptr<ImageRep>> reps = ImageRep::imageRepsWithData(data);
  if (reps.empty()) return nullptr;
  auto image = std::make_shared<Image>(reps.front()->size());
  for (auto& r : reps) image->addRepresentation(std::move(r));
  return image;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
  std::vector<std::shared_ptr<ImageRep>> reps = ImageRep::imageRepsWithContentsOfFile(path);
  if (reps.empty()) return nullptr;
  auto image = std::make_shared<Image>(reps.front()->size());
  for (auto& r : reps) image->addRepresentation(std::move(r));
  return image;
}

namespace {
struct NamedImages {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Image>> images;
};
NamedImages& namedImages() {
  static NamedImages n;
  return n;
}
}  // namespace

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  NamedImages& n = namedImages();
  std::lock_guard lock(n.mutex);
  auto it = n.images.find(name);
  return it == n.images.end() ? nullptr : it->second;
}

// Only a null pointer removes the name; an Image without representations is stored like any other.
void Image::registerImage(const std::string& name, std::shared_ptr<Image> image) {
  NamedImages& n = namedImages();
  std::lock_guard lock(n.mutex);
  if (image) n.images[name] = std::move(image);
  else n.images.erase(name);
}

// Dropping null here, as replaceRepresentation also does, is what lets the loops over reps_
// dereference entries unchecked.
void Image::addRepresentation(std::shared_ptr<ImageRep> rep) {
  if (rep) reps_.push_back(std::move(rep));
}

void Image::removeRepresentation(const std::shared_ptr<ImageRep>& rep) { std::erase(reps_, rep); }

void Image::replaceRepresentation(size_t index, std::shared_ptr<ImageRep> rep) {
  if (!rep) return;
  if (index < reps_.size()) reps_[index] = std::move(rep);
  else reps_.push_back(std::move(rep));
}

std::shared_ptr<ImageRep> Image::bestRepresentationForRect(const Rect& rect, double deviceScale) const {
  if (reps_.empty()) return nullptr;
  for (const auto& r : reps_)
    if (!dynamic_cast<const BitmapImageRep*>(r.get())) return r;
  double needW = std::fabs(rect.width()) * deviceScale, needH = std::fabs(rect.height()) * deviceScale;
  std::shared_ptr<ImageRep> best, largest;
  // For a 30 x 30 rectangle at scale 2 the need is 60 x 60, so among squares of 32, 64 and 128
  // pixels the 64 one wins. At scale 5 the need is 150, none covers it, and the 128 one is the
  // fallback. Strict comparisons keep the earlier of two equal areas.
  for (const auto& r : reps_) {
    double area = double(r->pixelsWide()) * r->pixelsHigh();
    if (!largest || area > double(largest->pixelsWide()) * largest->pixelsHigh()) largest = r;
    if (r->pixelsWide() >= needW && r->pixelsHigh() >= needH &&
        (!best || area < double(best->pixelsWide()) * best->pixelsHigh()))
      best = r;
  }
  return best ? best : largest;
}

bool Image::drawInRect(cairo_t* cr, const Rect& dst, const Rect& src, cairo_operator_t op, double fraction) const {
  if (!cr || dst.isEmpty()) return false;
  double dw = dst.width(), dh = dst.height();
  cairo_user_to_device_distance(cr, &dw, &dh);
  Rect whole(0, 0, size_.width, size_.height);
  Rect part = src.isEmpty() ? whole : src;
  // Device pixels per image point. Showing 50 points of a 100 point wide image across 200 pixels
  // gives 4, so the selection looks for 400 pixels across the whole image, not 200.
  double scale = part.width() > 0 ? std::fabs(dw) / part.width() : 1.0;
  std::shared_ptr<ImageRep> rep = bestRepresentationForRect(Rect(0, 0, size_.width, size_.height), scale);
  if (!rep || size_.width <= 0 || size_.height <= 0) return false;
  // The part in the representation's own point space.
  double fx = rep->size().width / size_.width, fy = rep->size().height / size_.height;
  Rect repPart(part.minX() * fx, part.minY() * fy, part.width() * fx, part.height() * fy);
  return rep->drawInRect(cr, dst, repPart, op, fraction);
}

std::shared_ptr<BitmapImageRep> Image::renderedBitmap(int pixelsWide, int pixelsHigh) const {
  if (pixelsWide <= 0 || pixelsHigh <= 0) return nullptr;
  auto bitmap = std::make_shared<BitmapImageRep>(pixelsWide, pixelsHigh);
  bitmap->drawWithCairo([&](cairo_t* cr) {
    drawInRect(cr, Rect(0, 0, pixelsWide, pixelsHigh), Rect(), CAIRO_OPERATOR_SOURCE, 1.0);
  });
  return bitmap;
}

Data Image::TIFFRepresentation() const {
  for (const auto& r : reps_)
    if (auto* b = dynamic_cast<const BitmapImageRep*>(r.get())) return b->TIFFRepresentation();
  auto bitmap = renderedBitmap(static_cast<int>(std::ceil(size_.width)), static_cast<int>(std::ceil(size_.height)));
  // renderedBitmap ignores the result of drawInRect and returns a bitmap even when nothing was
  // drawn, so the list has to be checked separately.
  if (!bitmap || reps_.empty()) return {};
  return bitmap->TIFFRepresentation();
}

}  // namespace vl
