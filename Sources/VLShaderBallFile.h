#pragma once
// VLShaderBallFile: the shader-ball preset file, an XML property list whose
// root dictionary is either a lit ball (version 3: the lighting values of
// the diffuse light, the main specular light, the turn of all lights, the
// extra specular lights, three colours and a 65 x 65 miniature) or an image
// preset ("isImage", the picture and its miniature). The reader with the
// upgrade of first-version files is VLWorkspace::readCustomShaderDictionaryFromFile.
//
// Payloads: a colour is stored as the keyed archive of the colour (the form
// documents use), a picture as PNG data. Reading also accepts what older
// copies of the program wrote: a colour as a list of three or four numbers,
// a picture as other encoded image data or its Base64 text.
//
// Writing is atomic and confined: a ball is written only with the extension
// ".xml", never over a preset of the bundle's "Shaders" folder, and a ball
// named by the user lands inside the custom folder under a sanitised name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

class VLShaderBallFile {
 public:
  // The keys of the file.
  struct Keys {
    static constexpr const char* version = "version";
    static constexpr const char* azimuth = "azimuth";
    static constexpr const char* elevation = "elevation";
    static constexpr const char* specShine = "specShine";
    static constexpr const char* specSpot = "specSpot";
    static constexpr const char* specBorder = "specBorder";
    static constexpr const char* diffiseShine = "diffiseShine";
    static constexpr const char* diffuseSpot = "diffuseSpot";
    static constexpr const char* diffuseBorder = "diffuseBorder";
    static constexpr const char* colorBall = "colorBall";
    static constexpr const char* colorDiffuse = "colorDiffuse";
    static constexpr const char* colorSpec = "colorSpec";
    static constexpr const char* rotate = "rotate";
    static constexpr const char* miniature = "miniature";
    static constexpr const char* miniSpecular = "miniSpecular";
    static constexpr const char* isImage = "isImage";
    static constexpr const char* image = "image";
    // Keys of one extra light ("azimuth" and "elevation" as above).
    static constexpr const char* shine = "shine";
    static constexpr const char* spot = "spot";
    static constexpr const char* border = "border";
    static constexpr const char* color = "color";
    static constexpr const char* enabled = "enabled";
  };
  static constexpr int kVersion = 3;
  static constexpr int kMiniatureSide = 65;
  static constexpr const char* kExtension = "xml";
  // The most extra lights read from a ball; the rest are left out (logged).
  static constexpr size_t kMaxExtraLights = 64;
  // Longest ball name (bytes, without the extension).
  static constexpr size_t kMaxNameLength = 200;

  // The values of a lit ball. Each extra light is its values dictionary:
  // "color" a colour object (or a stored colour), "enabled" 0 or 1 (missing:
  // 1), any other key kept as it is.
  struct LitBall {
    double azimuth = 0, elevation = 0;
    double specShine = 0, specSpot = 0, specBorder = 0;
    double diffiseShine = 0, diffuseSpot = 0, diffuseBorder = 0;
    double rotate = 0;
    vl::Color colorBall = vl::Color::rgb(1, 1, 1);
    vl::Color colorDiffuse = vl::Color::rgb(1, 1, 1);
    vl::Color colorSpec = vl::Color::rgb(1, 1, 1);
    std::vector<vl::Dictionary> miniSpecular;
    vl::ImagePtr miniature;
  };

  // The dictionary of a lit ball as written: every key present, version 3,
  // each light's colour archived and "enabled" an integer.
  static vl::Dictionary litBallDictionary(const LitBall& ball);
  // The lit ball a (read, upgraded) dictionary holds: missing numbers 0,
  // colours that do not read white, extra lights that are no dictionaries
  // or beyond kMaxExtraLights left out, each light's colour a colour object.
  static LitBall litBallFromDictionary(const vl::Dictionary& dictionary);
  // The image-preset dictionary of the picture: "isImage" YES, the picture
  // and its miniature; none for no picture or one without pixels.
  static std::optional<vl::Dictionary> imagePresetDictionary(const vl::ImagePtr& image);
  // A 65 x 65 image with the picture drawn scaled into it.
  static vl::ImagePtr miniatureOfImage(const vl::Image& image);

  // Writes the ball atomically as an XML property list at the path with its
  // extension replaced by ".xml"; the written path, or none (logged "error
  // in saving file") when it cannot be written or would replace a preset of
  // the bundle.
  static std::optional<std::string> writeBall(const vl::Dictionary& ball, const std::string& path);
  static std::string xmlPath(const std::string& path);

  // Why the ball file at the path cannot be used (it is missing, no property
  // list, or an image preset or picture whose picture does not read); none
  // when it can. Nothing is logged.
  static std::optional<std::string> problemWithBall(const std::string& path);

  // --- payloads ------------------------------------------------------------------------
  static vl::Data archivedColor(const vl::Color& color);
  // The colour a stored value holds (see the top); none (logged) otherwise.
  static std::optional<vl::Color> unarchivedColor(const vl::Value& stored);
  // PNG data of the picture; empty when it has no pixels.
  static vl::Data archivedImage(const vl::Image& image);
  // The picture a stored value holds; none (logged) when it does not decode.
  static vl::ImagePtr unarchivedImage(const vl::Value& stored);

  // --- names in the custom folder --------------------------------------------------------
  // The user's title made a plain file name (ConfinedPath::plainNameForTitle)
  // of at most kMaxNameLength bytes; none when nothing remains.
  static std::optional<std::string> sanitizedBallName(std::string_view title);
  // The path of the ball with that title (extension ".xml") inside the
  // folder; none (logged) when the name is refused or leads outside.
  static std::optional<std::string> pathForBallNamed(const std::string& folder, std::string_view title);
};
