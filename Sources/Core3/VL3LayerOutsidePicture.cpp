// VL3Layer: pictures of older layers that lie outside the program's folders,
// shown as a placeholder until the person allows them.
#include <filesystem>

#include "ArchiveKeys.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLSourceElement.h"
#include "Platform/Foundation/Log.h"
#include "VLWorkspace.h"

namespace {

// The texture holds the waiting picture: its path, or the file name that
// saving keeps of an absolute texture path.
bool namesPicture(const std::optional<std::string>& ref, const std::string& path) {
  // For "/pictures/a.png" both that path and the bare "a.png" match, but "other/a.png" does not.
  // An empty path matches nothing.
  return ref && !path.empty() && (*ref == path || *ref == std::filesystem::path(path).filename().string());
}

}  // namespace

// The data source and the style must be in place before this call, because the placeholder is set
// on them. Without a stored path the fields stay as they are; a missing permission flag reads as
// false, so the picture waits.
void VL3Layer::readOutsidePicture(const vl::Value& stored) {
  if (!stored.isDictionary() || !stored[key_outsidePicturePath].isString()) return;
  outsidePicture_ = stored[key_outsidePicturePath].stringValue();
  outsidePictureAllowed_ = stored[key_outsidePictureAllowed].boolValue();
  if (!outsidePictureAllowed_) showOutsidePicturePlaceholder();
}

vl::Value VL3Layer::storedOutsidePicture() const {
  return vl::Value(vl::Dictionary{{key_outsidePicturePath, vl::Value(outsidePicture_)},
                                  {key_outsidePictureAllowed, vl::Value(outsidePictureAllowed_)}});
}

// Both holders are checked because texturePictureBehindClearFill may have moved the picture from
// the data source to the texture. Flags are only switched on here, never off.
void VL3Layer::showOutsidePicturePlaceholder() {
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_); image && image->imagePath() == outsidePicture_)
    image->setShowsPlaceholder(true);
  if (styleUnit2D_ && namesPicture(styleUnit2D_->textureUnit()->dataRef(), outsidePicture_))
    styleUnit2D_->textureUnit()->setShowsPlaceholder(true);
}

// A recorded path without permission is not enough: a holder must still show the placeholder. Once
// the waiting picture has been replaced by other content, nothing is pending.
bool VL3Layer::isAwaitingPicturePermission() const {
  if (outsidePicture_.empty() || outsidePictureAllowed_) return false;
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_); image && image->showsPlaceholder())
    return true;
  return styleUnit2D_ && styleUnit2D_->textureUnit()->showsPlaceholder();
}

// All checks and the copying come before the first change, so a failure leaves the layer as it was
// and the picture still waiting. The reason is logged and, when error is not null, handed back
// through it.
bool VL3Layer::allowOutsidePicture(const std::optional<std::string>& chosenPath, std::string* error) {
  auto fail = [&](const std::string& reason) {
    VLLog("VL3Layer: the picture cannot be shown: %s", reason.c_str());
    if (error) *error = reason;
    return false;
  };
  if (!isAwaitingPicturePermission()) return fail("the layer has no picture waiting");
  // The chosen file takes precedence over the recorded one, for instance when the picture has been
  // moved.
  const std::string source = chosenPath.value_or(outsidePicture_);
  if (!VLSourceElement::isPictureFile(source)) return fail("\"" + source + "\" is no readable picture");
  const std::optional<std::string> copy = VLWorkspace::sandboxFile(source);
  if (!copy) return fail("\"" + source + "\" cannot be copied into the program's folder");
  // The placeholder flag marks which holder was waiting; one that shows its own picture keeps it.
  // Both receive the path of the copy, not that of the source.
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_); image && image->showsPlaceholder()) {
    image->setShowsPlaceholder(false);
    image->setStoredImagePath(*copy);
  }
  if (styleUnit2D_ && styleUnit2D_->textureUnit()->showsPlaceholder()) {
    styleUnit2D_->textureUnit()->setShowsPlaceholder(false);
    styleUnit2D_->textureUnit()->setStoredDataRef(*copy);
  }
  // Records the file that was really used, which may differ from the one first stored. From here
  // on isAwaitingPicturePermission gives false.
  outsidePicture_ = source;
  outsidePictureAllowed_ = true;
  setCacheInvalidate();
  return true;
}

// Snapshot for restorePictureState. The two "stored" flags remember which setter has to be used
// for each path; imagePath stays unset when the content is no image.
VL3Layer::PictureState VL3Layer::pictureState() const {
  PictureState state;
  state.outsidePicture = outsidePicture_;
  state.allowed = outsidePictureAllowed_;
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_)) {
    state.imagePath = image->imagePath();
    state.imagePlaceholder = image->showsPlaceholder();
    state.imageStored = image->isStoredImagePath();
  }
  if (styleUnit2D_) {
    state.textureRef = styleUnit2D_->textureUnit()->dataRef();
    state.texturePlaceholder = styleUnit2D_->textureUnit()->showsPlaceholder();
    state.textureStored = styleUnit2D_->textureUnit()->isStoredDataRef();
  }
  return state;
}

// Puts back paths and flags, not the data source itself: the image part is skipped unless the
// layer holds an image now and held one at the snapshot.
void VL3Layer::restorePictureState(const PictureState& state) {
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_); image && state.imagePath) {
    if (state.imageStored)
      image->setStoredImagePath(*state.imagePath);
    else
      image->setImagePath(*state.imagePath);
    image->setShowsPlaceholder(state.imagePlaceholder);
  }
  if (styleUnit2D_) {
    if (state.textureStored)
      styleUnit2D_->textureUnit()->setStoredDataRef(state.textureRef);
    else
      styleUnit2D_->textureUnit()->setDataRef(state.textureRef);
    styleUnit2D_->textureUnit()->setShowsPlaceholder(state.texturePlaceholder);
  }
  outsidePicture_ = state.outsidePicture;
  outsidePictureAllowed_ = state.allowed;
  // What was drawn before may show the other state, placeholder or picture, so it must be drawn
  // anew.
  setCacheInvalidate();
}
