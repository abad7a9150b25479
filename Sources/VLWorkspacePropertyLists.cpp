// VLWorkspace: property lists to XML data and back.
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLWorkspace.h"

// Both refusals, a null input and a failed write, are logged here and end in an empty optional, so
// a caller tests only that and need not log again.
std::optional<vl::Data> VLWorkspace::XMLData(const vl::Value& propertyList) {
  if (propertyList.isNull()) {
    vl::logMessage("XMLData: no dictionary");
    return std::nullopt;
  }
  std::string error;
  auto data = vl::PropertyList::write(propertyList, vl::PropertyList::Format::XML, &error);
  if (!data) {
    // The writer may fail without giving a reason, so the log line has a form for an empty error
    // text.
    if (error.empty())
      vl::logMessage("XMLData error");
    else
      vl::logMessage("XMLData: %s. %s", "The property list cannot be written as XML", error.c_str());
    return std::nullopt;
  }
  return data;
}

// Missing data and unreadable data both answer the null value, and only the log tells them apart.
vl::Value VLWorkspace::dictionaryFromXMLData(const std::optional<vl::Data>& data) {
  if (!data) {
    vl::logMessage("dictionaryFromXMLData: no data");
    return vl::Value();
  }
  std::string error;
  vl::Value plist = vl::PropertyList::read(*data, nullptr, &error);
  if (plist.isNull()) {
    if (error.empty())
      vl::logMessage("dictionaryFromXMLData error");
    else
      vl::logMessage("dictionaryFromXMLData: %s. %s", "The data is not a property list", error.c_str());
  }
  return plist;
}
