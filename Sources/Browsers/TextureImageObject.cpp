#include "Browsers/TextureImageObject.h"

#include "VelloraStringAdditions.h"

std::string TextureImageObject::imageTitle() const {
  return VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(mPath()));
}
