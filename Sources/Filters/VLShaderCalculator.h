#pragma once
// VLShaderCalculator: reads a shader-ball preset and renders its ball as an
// engine image: a disc of the ball colour ("VLCircleCreatorFilter"), then the
// diffuse light, the main specular light and every enabled extra light, each
// a "CustomShaderFilter" pass whose kernel follows the ball profile. An image
// preset answers its picture, squared to at most 1024 pixels.
//
// Preset colours are read from archived colour data or from a list of three
// or four numbers (red, green, blue, alpha); preset pictures from encoded
// image data (PNG, TIFF, JPEG) or from its Base64 text. A value in any other
// form is logged and read as absent.
//
// The white disc, its height field and the pool of height maps per profile
// are shared by every calculator of the process.
#include <map>
#include <optional>
#include <string>

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLShaderBallFile.h"

class VLShaderCalculator : public vl::Object {
  VL_OBJECT(VLShaderCalculator, vl::Object)

 public:
  VLShaderCalculator();

  // Loads a preset into the calculator: an image file as an image preset,
  // else the preset file (upgraded when old) found as given, under the user
  // data root, the sandbox resources folder or the bundle content root.
  // False (logged) when none of them reads.
  bool readFile(const std::string& path);
  // The ball of the preset last read; none before any preset was read, for
  // an image preset whose picture does not read, or when the filters it
  // needs are not registered (logged).
  vl::FilterImagePtr cimage();
  // Reads the preset and answers its ball; none (logged) for no path or a
  // preset that cannot be read. isCustomImage, when given, tells whether the
  // preset is an image preset.
  vl::FilterImagePtr getImageForXmlFile(const std::optional<std::string>& path, bool* isCustomImage = nullptr);
  vl::FilterImagePtr getConusImageForXmlFile(const std::optional<std::string>& path, bool* isCustomImage = nullptr);
  // The same rendered for a ball profile: 1 cone and 2 cosine profile take
  // their own kernels, every other profile the sphere's.
  vl::FilterImagePtr getImage(const std::optional<std::string>& path, int32_t shape, bool* isCustomImage = nullptr);

  // The small picture stored in the file at exactly this path; none when the
  // file does not read or has no picture.
  vl::ImagePtr getMiniImageForXmlFile(const std::optional<std::string>& path);
  // Whether the file at this path is an image preset.
  static bool isCustomImageForXmlFile(const std::string& path);

  // The most extra lights read from a preset; the rest are left out (logged).
  static constexpr size_t kMaxExtraLights = VLShaderBallFile::kMaxExtraLights;

  // One light pass of the light filter ("CustomShaderFilter") over the
  // input; the sample disc, when given, goes in as "smpImage".
  static vl::FilterImagePtr applyLightPass(vl::Filter& pass, const vl::FilterImagePtr& input,
                                           const vl::FilterImagePtr& sample, const vl::Color& color, double azimuth,
                                           double elevation, double shine, double spot, double border);

  // The enabled extra lights applied to a ball, in list order.
  vl::FilterImagePtr addMiniSpec(vl::FilterImagePtr image);

  // Process-wide: the white disc of side koeffBallSize x 256, its height
  // field (radius koeffBallSize x 126), and the height map of a profile.
  static vl::FilterImagePtr whiteCircleImage();
  static vl::FilterImagePtr circleImage();
  vl::FilterImagePtr heightMap();
  vl::FilterImagePtr createConusImage() const;
  // Changes the ball size factor and makes the shared discs again.
  void setKoeffBallSize(int32_t factor);
  int32_t koeffBallSize() const { return koeffBallSize_; }

  // Miniatures and masks: a 65 x 65 image of the input inside the white
  // disc; a transparent image of the engine image's size holding it; a
  // blend-with-mask filter over a transparent background with the white disc
  // (or an oval of side x side, inset by 1 with gaps) as mask; the engine
  // image of that oval; an image masked by an oval of its width.
  vl::ImagePtr createMiniature(const vl::Image& image);
  static vl::ImagePtr createNSImageForCIImage(const vl::FilterImagePtr& image);
  vl::FilterPtr createMaskForMiniatureFilter();
  static vl::FilterImagePtr circleImageWithSize(float side, bool gaps);
  static vl::FilterPtr createCircleMaskFilterWithSize(float side, bool gaps);
  static vl::ImagePtr applyCircleMask(const vl::Image& image, bool gaps);
  // Writes a portable copy of a preset: colours as lists of four numbers,
  // pictures as Base64 PNG text, the miniature masked by an oval (with gaps
  // for a file named "1stWindow.xml"). The folder is made when missing; the
  // file is written atomically. False (logged) when it cannot be written.
  static bool saveShaderDictionary(const vl::Dictionary& dictionary, const std::string& path);

  // Red, green, blue and alpha of the colour.
  static vl::Array colorToArray(const vl::Color& color);
  // Base64 text of the image's PNG data; empty when it has no pixels.
  static std::string imageToString(const vl::Image& image);
  // A preset's colour and picture values (see the top of this file).
  static std::optional<vl::Color> presetColor(const vl::Value& stored);
  static vl::ImagePtr presetImage(const vl::Value& stored);

  // What the last read found.
  const std::optional<std::string>& pathXmlFile() const { return pathXmlFile_; }
  bool isImagePreset() const { return nsImage_ != nullptr; }
  int32_t numShape() const { return numShape_; }
  double rotateDefault() const { return rotateDefault_; }
  double azimuth() const { return azimuth_; }
  double elevation() const { return elevation_; }
  const vl::Array& valuesArray() const { return valuesArray_; }
  // The light passes the last ball rendering made (for diagnostics).
  int lastPassCount() const { return lastPassCount_; }
  // The kernel number handed to the light filter for the current profile.
  int kernelNumber() const { return numShape_ == 1 || numShape_ == 2 ? numShape_ : 0; }

 private:
  vl::FilterImagePtr lightPass(const vl::FilterImagePtr& input, const vl::Color& color, double azimuth,
                               double elevation, double shine, double spot, double border);
  vl::FilterImagePtr imagePresetImage() const;

  std::optional<std::string> pathXmlFile_;
  vl::ImagePtr nsImage_;
  double azimuth_ = 0, elevation_ = 0, specShine_ = 0, specSpot_ = 0, specBorder_ = 0;
  double diffiseShine_ = 0, diffuseSpot_ = 0, diffuseBorder_ = 0;
  vl::FilterImagePtr InputImage_;
  vl::FilterPtr esperFilter_;
  vl::FilterPtr circleFilter_;
  vl::Array valuesArray_;
  vl::FilterImagePtr ballImage_;
  vl::FilterPtr maskForMiniatureFilter_;
  vl::Color colorBall_ = vl::Color::rgb(1, 1, 1), colorSpec_ = vl::Color::rgb(1, 1, 1),
            colorDiffuse_ = vl::Color::rgb(1, 1, 1);
  double rotateDefault_ = 0;
  int32_t numShape_ = 0;
  int32_t koeffBallSize_ = 4;
  int lastPassCount_ = 0;
  // The last read was an image preset without a readable picture.
  bool brokenImagePreset_ = false;
};
