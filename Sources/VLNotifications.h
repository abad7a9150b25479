#pragma once
// The names of the notifications the application posts on the default
// centre, used by the posting and the observing side alike. The platform's
// own names live with the classes that post them (UndoManager.h,
// UserDefaults.h).

// The document (object) asks its window to redraw the canvas.
inline constexpr const char* VLValidateViewNotification = "VLValidateView";
// The document (object) asks its window to copy the canvas selection into the layers controller.
inline constexpr const char* VLValidateSelectionNotification = "VLValidateSelection";
// The preferences controller (no object) announces a changed drawing preference; every window redraws.
inline constexpr const char* VLValidateViewFromPrefsNotification = "VLValidateViewFromPrefs";
// The preferences controller (no object) announces a changed shading preference.
inline constexpr const char* VLInvalidateShadingNotification = "VLInvalidateShading";
// The document (object) names one layer's changed source; the user info's "indexLayer" is the layer's index.
inline constexpr const char* VLValidateSourceNotification = "VLValidateSource";
// The document (object) asks for the main menu's items to be validated again.
inline constexpr const char* VLValidateMainMenuNotification = "VLValidateMainMenu";
// The document (object), after its canvas re-synchronised its drawing layers; the layers panel reloads.
inline constexpr const char* VLValidateLayersNotification = "VLValidateLayers";
// The document (object) asks the text inspector to read the selected layer's text again.
inline constexpr const char* VLShouldValidateTextNotification = "VLShouldValidateText";
// The layers controller announces a new selection; the object is its canvas (or none).
inline constexpr const char* VLSelectionDidChangeNotification = "VLSelectionDidChange";
// The document (object) announces a change of its edited state (change count).
inline constexpr const char* VLDocumentChangedEditedStateNotification = "VLDocumentChangedEditedState";
// The end of an animation: of a panel swap by the workspace interface (object: animationNotificationObject())
// or of a layout of the inspector accordion (object: the accordion's window).
inline constexpr const char* VLAnimationDidFinishNotification = "VLAnimationDidFinish";
// A content source (object) announces that its cache was invalidated; its layer follows.
inline constexpr const char* VL3DataSourceChangedNotificationName = "VL3DataSourceChangedNotificationName";
// Every colour well lets go of the colour panel (the gradient editor, with itself as object; the stroke
// list's colour cell, with none). The name keeps its stored spelling.
inline constexpr const char* VLDiacivateAllColorWellsNotification = "VLDiacivateAllColorWells";
// A control accepted a colour from the colour panel; the object is its window.
inline constexpr const char* VLColorWellDidActivatedNotification = "VLColorWellDidActivated";
// The inspector accordion (object) expanded a section; the user info's "identifier" names it.
inline constexpr const char* VLComboViewItemSelectionDidChangeNotification = "VLComboViewItemSelectionDidChange";
// The document window.
// The text inspector (object) announces edited text; the user info's "sourceElement" is a saved source
// element ({"header": "Text", "object": the attributed text}). The name keeps its stored spelling.
inline constexpr const char* VLSourceElementDidChangedNotification = "VLSourceElementDidChanged";
// Window commands: the document (object) took a new page size or units from the document size sheet.
inline constexpr const char* VLDocumentMeasurementDidChangeNotification = "VLDocumentMeasurementDidChange";
// Window commands: a content browser hands an item to the document window (object) it sits in.
inline constexpr const char* VLReplaceContentDataNotification = "VLReplaceContentDataNotification";
// Window commands: a style template was saved (no object); the Styles tab reloads.
inline constexpr const char* VLTemplatesContentDidChangedNotification = "VLTemplatesContentDidChanged";
// Image search by URL: the downloader or a picture cell (object) starts a download; the user info's "url" names it.
inline constexpr const char* VLURLWillStartDownloadingNotification = "VLURLWillStartDownloading";
// Image search by URL: a picture arrived (user info "url", "id", "image", "targetObject"), or a queued item
// was dropped (user info "url", "partial": YES); a picture cell posts it with no user info.
inline constexpr const char* VLURLImageDownloadedNotification = "URLImageDownloaded";
// ---- style inspector: effects and 2D mask
// A texture, map or mask choice made in a document window; the object is that window's controller, the user
// info a texture-choice dictionary ("selectedTextureName", "isEnvTexture", "isNormalMap", "isMask", ...).
inline constexpr const char* MaterialCatalogDidSelectedCellNotification = "MaterialCatalogDidSelectedCell";
// ---- end style inspector: effects and 2D mask
// ---- 3D material presets and 3D mask
// The 3D material preset grid (object) ends an in-place rename of a preset title; the user info's
// "templatePath" names the preset ("category/file") and "title" the new title.
inline constexpr const char* VLSourceMatrixCellDidEndEditingNotification = "VLSourceMatrixCellDidEndEditingNotification";
// ---- end 3D material presets and 3D mask
