#pragma once
// VLSourceControllerProtocol: the contract of the content-source controllers
// (the text inspector, the content panel's sources). An element is passed as
// its saved dictionary: "header" names the content kind, "object" holds the
// content (for "Text" an attributed-text object).
#include "Platform/Foundation/Value.h"

class VLSourceControllerProtocol {
 public:
  virtual ~VLSourceControllerProtocol() = default;

  // The current content as a saved element.
  virtual vl::Value selectedElement() const = 0;
  // Shows the element; one of another kind is ignored.
  virtual void selectElement(const vl::Value& element) = 0;
  // Posts "VLSourceElementDidChanged" with the selected element.
  virtual void sendMessageAboutChanging() = 0;
  virtual void deselectAll() = 0;
  virtual void setEditingControlsEnabled(bool enabled) = 0;
};
