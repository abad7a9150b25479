/*
 * Turns shader balls between the LitBall struct, the property-list dictionary and the XML file. On
 * the way out, litBallDictionary or imagePresetDictionary builds the dictionary, with colours and
 * pictures packed by archivedColor and archivedImage, and writeBall puts it on disk. On the way
 * in, a dictionary that has already been read and upgraded goes through litBallFromDictionary,
 * where a damaged value costs that value alone and not the ball. pathForBallNamed makes a user's
 * title into a path writeBall can take, and problemWithBall judges a file without loading it into
 * a ball. No state is kept between calls.
 */
#include "VLShaderBallFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "Base64/NSDataBase64.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

using Keys = VLShaderBallFile::Keys;

namespace {

// A missing key or a value of another type reads as 0 without a message; a NaN or an infinity also
// reads as 0 but is logged, so no non-finite number gets into a LitBall.
double numberOr0(const vl::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  if (it == d.end() || !it->second.isNumber()) return 0.0;
  const double v = it->second.doubleValue();
  if (std::isfinite(v)) return v;
  VLLog("A shader ball's value \"%s\" is not a finite number; it reads as 0", key);
  return 0.0;
}

// A missing key or a stored null gives white silently; a value that is present but unreadable
// gives white after unarchivedColor has logged it.
vl::Color colorOrWhite(const vl::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  std::optional<vl::Color> color = it == d.end() ? std::nullopt : VLShaderBallFile::unarchivedColor(it->second);
  return color.value_or(vl::Color::rgb(1, 1, 1));
}

// A light's "enabled" as written: 0 only for a stored false or zero.
int enabledFlag(const vl::Dictionary& light) {
  const auto it = light.find(Keys::enabled);
  if (it == light.end()) return 1;
  const vl::Value& v = it->second;
  // Groups as (a number and not true) ? 0 : 1, so a value that is not a number leaves the light
  // on.
  return v.isNumber() && !v.boolValue() ? 0 : 1;
}

}  // namespace

// --- dictionaries ---------------------------------------------------------------------------

vl::Dictionary VLShaderBallFile::litBallDictionary(const LitBall& ball) {
  vl::Array lights;
  for (const vl::Dictionary& light : ball.miniSpecular) {
    // Edits a copy, so the ball stays untouched and keys other than the colour and "enabled" pass
    // through as they are.
    vl::Dictionary l = light;
    const auto color = l.find(Keys::color);
    // The light may carry a colour object, as litBallFromDictionary leaves it, or a stored form;
    // unarchivedColor takes either, and the result is archived because a property list cannot hold
    // the object.
    const std::optional<vl::Color> c = color == l.end() ? std::nullopt : unarchivedColor(color->second);
    l[Keys::color] = vl::Value(archivedColor(c.value_or(vl::Color::rgb(1, 1, 1))));
    l[Keys::enabled] = vl::Value(enabledFlag(light));
    lights.emplace_back(std::move(l));
  }
  vl::Dictionary d;
  d[Keys::version] = vl::Value(kVersion);
  d[Keys::azimuth] = vl::Value(ball.azimuth);
  d[Keys::elevation] = vl::Value(ball.elevation);
  d[Keys::specShine] = vl::Value(ball.specShine);
  d[Keys::specSpot] = vl::Value(ball.specSpot);
  d[Keys::specBorder] = vl::Value(ball.specBorder);
  d[Keys::diffiseShine] = vl::Value(ball.diffiseShine);
  d[Keys::diffuseSpot] = vl::Value(ball.diffuseSpot);
  d[Keys::diffuseBorder] = vl::Value(ball.diffuseBorder);
  d[Keys::colorBall] = vl::Value(archivedColor(ball.colorBall));
  d[Keys::colorDiffuse] = vl::Value(archivedColor(ball.colorDiffuse));
  d[Keys::colorSpec] = vl::Value(archivedColor(ball.colorSpec));
  d[Keys::rotate] = vl::Value(ball.rotate);
  // Empty data stands for a ball without a miniature, which keeps the key present;
  // litBallFromDictionary reads it back as none.
  d[Keys::miniature] = vl::Value(ball.miniature ? archivedImage(*ball.miniature) : vl::Data());
  d[Keys::miniSpecular] = vl::Value(std::move(lights));
  return d;
}

// Does not look at the version: the numbers of a first-version dictionary would be taken over in
// their old scales, so the upgrade has to come first.
VLShaderBallFile::LitBall VLShaderBallFile::litBallFromDictionary(const vl::Dictionary& d) {
  LitBall ball;
  ball.azimuth = numberOr0(d, Keys::azimuth);
  ball.elevation = numberOr0(d, Keys::elevation);
  ball.specShine = numberOr0(d, Keys::specShine);
  ball.specSpot = numberOr0(d, Keys::specSpot);
  ball.specBorder = numberOr0(d, Keys::specBorder);
  ball.diffiseShine = numberOr0(d, Keys::diffiseShine);
  ball.diffuseSpot = numberOr0(d, Keys::diffuseSpot);
  ball.diffuseBorder = numberOr0(d, Keys::diffuseBorder);
  ball.rotate = numberOr0(d, Keys::rotate);
  ball.colorBall = colorOrWhite(d, Keys::colorBall);
  ball.colorDiffuse = colorOrWhite(d, Keys::colorDiffuse);
  ball.colorSpec = colorOrWhite(d, Keys::colorSpec);
  // Empty data is how a ball without a miniature is written, so it is passed over here before
  // unarchivedImage would log it as unreadable.
  if (const auto mini = d.find(Keys::miniature); mini != d.end() && mini->second.isData() &&
                                                 !mini->second.dataValue().empty())
    ball.miniature = unarchivedImage(mini->second);
  if (const auto lights = d.find(Keys::miniSpecular); lights != d.end() && lights->second.isArray()) {
    for (const vl::Value& light : lights->second.arrayValue()) {
      // Counts the lights kept so far, so entries skipped below use up none of the 64 places.
      if (ball.miniSpecular.size() == kMaxExtraLights) {
        VLLog("A shader ball has more than %zu extra lights; the first %zu are used", kMaxExtraLights, kMaxExtraLights);
        break;
      }
      if (!light.isDictionary()) {
        VLLog("A shader ball's extra light is not a dictionary; it is left out");
        continue;
      }
      vl::Dictionary l = light.dictionaryValue();
      // Replaces whichever stored form the colour had by one shared colour object; an unreadable
      // or missing colour becomes white. "enabled" stays as stored and is made 0 or 1 on writing.
      l[Keys::color] = vl::Value(std::make_shared<vl::ColorObject>(colorOrWhite(l, Keys::color)));
      ball.miniSpecular.emplace_back(std::move(l));
    }
  }
  return ball;
}

vl::ImagePtr VLShaderBallFile::miniatureOfImage(const vl::Image& image) {
  // Null when no drawing surface can be made; imagePresetDictionary then stores an empty
  // miniature.
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(kMiniatureSide, kMiniatureSide);
  if (!context) return nullptr;
  // The target is the full 65 x 65 square whatever the proportions of the picture.
  image.drawInRect(context->cairo(), vl::Rect(0, 0, kMiniatureSide, kMiniatureSide), vl::Rect(), CAIRO_OPERATOR_OVER,
                   1.0);
  auto rep = vl::BitmapImageRep::fromQImage(context->image());
  return rep ? vl::Image::imageWithRepresentation(rep) : nullptr;
}

std::optional<vl::Dictionary> VLShaderBallFile::imagePresetDictionary(const vl::ImagePtr& image) {
  if (!image) return std::nullopt;
  // Archived before the miniature is made, because an empty result is the test for a picture
  // without pixels. A failed miniature, in contrast, does not stop the preset.
  const vl::Data picture = archivedImage(*image);
  if (picture.empty()) {
    VLLog("An image preset needs a picture with pixels");
    return std::nullopt;
  }
  const vl::ImagePtr mini = miniatureOfImage(*image);
  vl::Dictionary d;
  d[Keys::isImage] = vl::Value(true);
  d[Keys::image] = vl::Value(picture);
  d[Keys::miniature] = vl::Value(mini ? archivedImage(*mini) : vl::Data());
  return d;
}

// --- writing -----------------------------------------------------------------------------------

std::string VLShaderBallFile::xmlPath(const std::string& path) {
  // Cuts at the last dot of the file name: "ball" and "ball.v2" both become "ball.xml". Names from
  // pathForBallNamed already end in ".xml" and stay the same.
  std::filesystem::path p(path);
  p.replace_extension(kExtension);
  return p.string();
}

std::optional<std::string> VLShaderBallFile::writeBall(const vl::Dictionary& ball, const std::string& path) {
  if (path.empty()) {
    VLLog("error in saving file: no path");
    return std::nullopt;
  }
  const std::string target = xmlPath(path);
  const std::string bundled = VLWorkspace::shadersPath();
  // Tests the target and not the given path, since the target is the file that would be replaced.
  if (!bundled.empty() && vl::ConfinedPath::liesInside(target, bundled)) {
    VLLog("error in saving file %s: the presets of the program are not replaced", target.c_str());
    return std::nullopt;
  }
  std::string error;
  // The dictionary is written as it stands, so it must hold property-list types: the output of
  // litBallDictionary, for instance, and not the light dictionaries of a LitBall with their colour
  // objects.
  if (!vl::PropertyList::writeFile(vl::Value(ball), target, vl::PropertyList::Format::XML, &error)) {
    VLLog("error in saving file %s: %s", target.c_str(), error.c_str());
    return std::nullopt;
  }
  // Callers need this path because its extension may differ from the one they gave.
  return target;
}

// --- payloads ------------------------------------------------------------------------------------

vl::Data VLShaderBallFile::archivedColor(const vl::Color& color) { return vl::KeyedArchive::archivedColor(color); }

std::optional<vl::Color> VLShaderBallFile::unarchivedColor(const vl::Value& stored) {
  // Null means that no colour was stored, which is no error and is not logged.
  if (stored.isNull()) return std::nullopt;
  if (stored.isData()) {
    // Data that does not decode falls through to the message at the end.
    if (std::optional<vl::Color> c = vl::KeyedArchive::unarchivedColor(stored.dataValue())) return c;
  } else if (stored.isArray()) {
    const vl::Array& a = stored.arrayValue();
    // Size and element types are checked before the elements are used. With three numbers the
    // alpha is 1: the list 1, 0.5, 0 reads as an opaque orange.
    if ((a.size() == 3 || a.size() == 4) && std::all_of(a.begin(), a.end(), [](const vl::Value& v) {
          return v.isNumber() && std::isfinite(v.doubleValue());
        }))
      return vl::Color::rgb(a[0].doubleValue(), a[1].doubleValue(), a[2].doubleValue(),
                            a.size() == 4 ? a[3].doubleValue() : 1.0);
  } else if (auto object = stored.objectAs<vl::ColorObject>()) {
    return object->color();
  }
  VLLog("A shader preset colour cannot be read");
  return std::nullopt;
}

vl::Data VLShaderBallFile::archivedImage(const vl::Image& image) {
  // No bitmap gives empty data, which the callers treat as "no pixels".
  std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(image);
  return bitmap ? bitmap->PNGRepresentation() : vl::Data();
}

namespace {

// The picture a stored value holds, without a word when it does not decode.
vl::ImagePtr decodedImage(const vl::Value& stored) {
  vl::ImagePtr image;
  if (stored.isData() && !stored.dataValue().empty()) {
    image = vl::Image::imageWithData(stored.dataValue());
  } else if (stored.isString() && !stored.stringValue().empty()) {
    const std::string& text = stored.stringValue();
    // Base64 text is turned into bytes first and then read by the same image reader as stored
    // data.
    vl::Data data = NewBase64Decode(text.data(), static_cast<ptrdiff_t>(text.size()));
    if (!data.empty()) image = vl::Image::imageWithData(data);
  }
  // An image object that is not valid counts as none, so callers need to test for null alone.
  return image && image->isValid() ? image : nullptr;
}

}  // namespace

vl::ImagePtr VLShaderBallFile::unarchivedImage(const vl::Value& stored) {
  // Nothing stored is no failure, so the message below is kept for a value that is there but does
  // not decode.
  if (stored.isNull()) return nullptr;
  vl::ImagePtr image = decodedImage(stored);
  if (!image) VLLog("A shader preset picture cannot be read");
  return image;
}

std::optional<std::string> VLShaderBallFile::problemWithBall(const std::string& path) {
  std::error_code ec;
  // The form with an error code does not throw when the path cannot be examined; that case reads
  // as a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) return "The file cannot be found.";
  const std::string extension = std::filesystem::path(path).extension().string();
  // The extension must be exactly ".xml"; a file with any other one is judged as a picture.
  if (extension != std::string(".") + kExtension) {
    const vl::ImagePtr picture = vl::Image::imageWithContentsOfFile(path);
    if (!picture || !picture->isValid()) return "The file is no readable picture.";
    return std::nullopt;
  }
  const vl::Value root = vl::PropertyList::readFile(path);
  if (!root.isDictionary()) return "The file is not a shader ball: it does not read as a property list.";
  // Calls decodedImage and not unarchivedImage to stay silent. A lit ball's values are not
  // examined, as litBallFromDictionary has a fallback for each.
  if (root[Keys::isImage].boolValue() && !decodedImage(root[Keys::image]))
    return "The shader ball's picture cannot be read.";
  return std::nullopt;
}

// --- names ---------------------------------------------------------------------------------------

std::optional<std::string> VLShaderBallFile::sanitizedBallName(std::string_view title) {
  return vl::ConfinedPath::plainNameForTitle(title, kMaxNameLength);
}

std::optional<std::string> VLShaderBallFile::pathForBallNamed(const std::string& folder, std::string_view title) {
  std::string name(title);
  // Takes one trailing ".xml" off, so "Gold" and "Gold.xml" lead to the same file. It happens
  // before the name is sanitised, so the 200-byte limit counts the bare name; a title that is just
  // ".xml" is not cut.
  if (const std::string ext = std::string(".") + kExtension;
      name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  const std::optional<std::string> clean = sanitizedBallName(name);
  if (!clean) {
    VLLog("The ball name \"%.*s\" is refused", static_cast<int>(title.size()), title.data());
    return std::nullopt;
  }
  return vl::ConfinedPath::resolve(folder, *clean + "." + kExtension, "shader ball");
}
