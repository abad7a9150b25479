#pragma once
// Where content lives (the read-only content library of the bundle, the user's
// library in the sandbox container, the temporary folder), copies of user
// files into the sandbox, and the small shared tables: export options per
// file type, blend-mode lists, measurement units and the lighting lookup
// curves that upgrade old shader-ball files.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

class VLSpline;
class TextureMaterialItem;

class VLWorkspace {
 public:
  // --- bundle content library (nothing is created) -------------------------
  static std::string contentPath();
  static std::string pathForContentElement(const std::string& relativePath);
  static std::string templatePath();
  static std::string styleTemplatePath();
  static std::string designPathInBundle();
  static std::string designPath();
  // The folder of a template set is the part of its identifier after the
  // last "."; "" (logged) when that is no plain folder name.
  static std::string pathToSetInBundle(const std::string& setID);
  static std::string texturesFolder();
  static std::string textureImagesPath();
  static std::string textureThumbnailsPath();
  static std::string environmentTextureFolder();
  static std::string masksFolder();
  static std::string normalTexturesFolder();
  static std::string materialsFolder3D();
  static std::string clipartPath();
  static std::string backgroundsPath();
  static std::string shadersPath();
  static std::string iconArtPath();
  static std::string shapesHanddrawnPath();
  static std::string shapesPaintPath();

  // --- user library in the sandbox container --------------------------------
  // The container: a per-user folder below the XDG data folder.
  static std::string containerPath();
  static std::string getSandboxDataPath();
  static std::string applicationSupportDirectoryPath();
  static std::string getSandboxDesignsPath();
  static std::string pathToSetInCache(const std::string& setID);
  static std::string getSandboxResourcesPath();
  static std::string getSandboxNormalsResourcesPath();
  static std::string getSandboxFontsPath();
  static std::string getSandboxMaterials3DPath();
  static std::string getSandboxShadersPath();
  static std::string getSandboxGoogleFontsPath();
  static std::string getSandboxStylesPath();
  static std::string getSandboxStyles3DPath();
  static std::string folderCustomIcons();
  static std::string systemTempPath();
  // A private folder of this process inside the system temporary folder,
  // made with an unguessable name (mode 0700) on first use.
  static std::string tempPath();

  static constexpr const char* sandboxResourceFolderName = "Resources";
  static constexpr const char* sandboxMaterials3DFolderName = "Materials3D";
  static constexpr const char* sandboxShadersName = "Shaders";
  static constexpr const char* styles3DTitle = "3D";
  static constexpr const char* groupIdentifier = "4QXR8KNB2P.com.quenmark.quillery";

  static std::optional<std::string> pathToSet(const std::string& setID);
  static std::string pathToShadersForCategory(const std::string& category);
  static std::string resolveEnclosedTexturesPath(const std::string& path);

  // --- migration and copies ----------------------------------------------------
  // The previous generation's data folder.
  static std::string oldDataRootPath();
  // Copies the previous generation's user data into the container once.
  static void copyOldDataToGroupContainer();
  static void copyAllFilesFromDirectory(const std::string& source, const std::string& destination);
  static std::string tempFileGUIDForName(const std::string& name);
  static std::string nextTempFilePath(const std::string& name);
  static bool isValidateTempFileGUID(const std::string& path);
  static std::optional<std::string> findEqualInSandbox(const std::string& path);
  // File name of the sandbox copy of source (reusing an equal copy), or none.
  static std::optional<std::string> sandboxFile(const std::string& source,
                                                const std::optional<std::string>& useName = std::nullopt);
  static bool copyFilePath(const std::string& source, const std::string& destination);
  static bool copyToTempPath(const std::string& path);
  static bool copyFilePathToTempFilePath(const std::optional<std::string>& source,
                                         const std::optional<std::string>& namePath);
  static bool removeFilePathFromTempPath(const std::string& path);
  static std::optional<std::string> prefetchFileName(const std::string& path);
  // The image of a name read from a document, preset or pasteboard: a
  // registered image, else the file in the sandbox copies, the bundle
  // textures or the content root. The name stays inside those folders (see
  // vl::ConfinedPath); an absolute name is only looked up as its sandbox
  // namesake, or read when it lies in the program's own folders. A file read
  // by a relative name is registered under that name.
  static vl::ImagePtr loadImageByName(const std::optional<std::string>& name);
  // The file of that name (a plain relative name with its sub-folders, then
  // its last component) in `searchFolder`, read afresh and never registered,
  // so same-named files of two folders stay apart; else the look-up above.
  // An empty folder is the look-up above.
  static vl::ImagePtr loadImageByName(const std::optional<std::string>& name, const std::string& searchFolder);
  // The image of a path the user chose (picked in a dialog, dropped): its
  // namesake in `searchFolder`, a registered image, its sandbox copy, and
  // finally the file itself, registered under the path. A relative path is a
  // name as above.
  static vl::ImagePtr loadImageByUserPath(const std::optional<std::string>& path, const std::string& searchFolder = {});
  // The file a name read from a file names: in `searchFolder` (a plain
  // relative name with its sub-folders, then its last component), else a
  // relative name in the first of `folders` holding it; an absolute name only
  // when it lies in the program's own folders (logged otherwise).
  static std::optional<std::string> fileForStoredName(const std::string& name, const std::string& searchFolder,
                                                      const std::vector<std::string>& folders);
  // True when the real path lies in the bundle's resources or the sandbox container.
  static bool liesInProgramFolders(const std::string& path);
  static std::string environmentMapNameForTexture(const std::string& textureFileName);
  static std::string mapFilename(const std::string& fileName, const std::string& rootPath);
  static std::optional<std::string> bundlePathBySetPath(const std::string& setPath, const std::string& itemId);
  static std::optional<std::string> previewForDocumentBundlePath(const std::string& packagePath);
  static std::optional<std::string> previewForDocumentName(const std::string& name, const std::string& setPath);
  static void createPathFolders(const std::string& path, int64_t level);

  // --- export options ("VLExportTypesOptions") ---------------------------------
  static vl::Dictionary exportTypesDictionary();
  static void setExportTypesDictionary(const vl::Dictionary& dict);
  static vl::Dictionary exportOptionsForType(const std::string& type);
  static void setOptions(const vl::Dictionary& options, const std::string& type);
  static uint64_t exportResolutionForType(const std::string& type);
  static double qualityFactorForType(const std::string& type);
  static uint64_t compressionForType(const std::string& type);
  static bool isTrancparencyForType(const std::string& type);
  static void setExportResolution(uint64_t resolution, const std::string& type);
  static void setQualityFactor(double quality, const std::string& type);
  static void setCompression(uint64_t compression, const std::string& type);
  static void setIsTrancparency(bool transparency, const std::string& type);

  // --- units and environment tests -------------------------------------------
  static double convertDotToMeasurementUnits(int64_t unit);
  static double convertToDotValue(double value, int64_t unit);
  static int64_t unitFormString(const std::string& name);
  static std::string stringFromUnit(int64_t unit);
  static bool isLeopardOrBetter() { return true; }
  static bool isSnowLeopardOrBetter() { return true; }
  static bool isLionOrBetter() { return true; }
  static bool isMountainLionOrBetter() { return true; }
  static bool isYosemiteOrBetter() { return true; }
  static bool isCapitanOrBetter() { return true; }
  static bool useNativeInterface() { return isLionOrBetter(); }
  static double displayScalingFactor();
  // Name of the bundle image of a stroke style, empty for an unknown style.
  static std::string thumbForStrokeStyle(int64_t style);

  // --- blend modes --------------------------------------------------------------
  static vl::Array allowedCompositingFilters();
  static const vl::Array& compositingFilters();
  static vl::Array glowCompositingFilters();
  static vl::Array gradientCompositingFilters();
  static vl::Array innerShadowCompositingFilters();
  static int64_t compositeOperationToCompositeBlendMode(int64_t stored);

  // --- shader-ball files -----------------------------------------------------------
  // The file's dictionary, lighting values of first-version files converted.
  static std::optional<vl::Dictionary> readCustomShaderDictionaryFromFile(const std::string& path);
  static const VLSpline& elevationCurve();
  static const VLSpline& spotCurve();
  static const VLSpline& shineCurve();

  // --- property-list data (VLWorkspacePropertyLists.cpp) ----------------------------
  // The property list (a dictionary or an array) as XML property-list data;
  // nothing, logged, for a null value or one that cannot be written.
  static std::optional<vl::Data> XMLData(const vl::Value& propertyList);
  // Whatever the data's root holds (XML or binary); null, logged, for no data
  // or data that is not a property list.
  static vl::Value dictionaryFromXMLData(const std::optional<vl::Data>& data);

  // --- image writes and texture items (VLWorkspaceTextureItems.cpp) ----------------
  // Writes the image into the sandbox copies folder (PDF data as it is,
  // anything else as LZW-compressed TIFF) under a new name made from name's
  // last component ("image" when none); the written path, or none.
  static std::optional<std::string> prefetchImage(const vl::Image& image,
                                                  const std::optional<std::string>& name = std::nullopt);
  using TextureItems = std::vector<std::shared_ptr<TextureMaterialItem>>;
  // Appends an item per file of the folder (recursively when asked) whose
  // lower-case extension is accepted; a path that is no folder is taken alone.
  static void addImagesWithPath(const std::string& path, bool recursive, TextureItems& items);
  static void addImagesWithPath(const std::string& path, bool recursive, TextureItems& items,
                                const std::vector<std::string>& pathExtensions);
  static void addImagesWithPathList(const std::vector<std::string>& paths, TextureItems& items);
  // The new item, or null for "reflect_color.png" and names beginning with ".".
  static std::shared_ptr<TextureMaterialItem> addAnImageWithPath(const std::string& path, TextureItems& items);

  // Measurement units of a document's cardUnits.
  enum Unit : int64_t { Millimeters = 0, Inches = 1, Pixels = 2, Points = 3, Centimeters = 4 };
};
