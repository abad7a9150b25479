/*
 * Registers a media group's properties for access by key; the child groups and media objects are
 * registered with a getter only, while the three strings also have setters.
 */
#include "Browsers/KWMediaGroup.h"

VL_DEFINE_OBJECT(KWMediaGroup, vl::Object)

void KWMediaGroup::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::mediaSourceIdentifier, &KWMediaGroup::mediaSourceIdentifier,
                &KWMediaGroup::setMediaSourceIdentifier);
  info.property(Keys::name, &KWMediaGroup::name, &KWMediaGroup::setName);
  info.property(Keys::typeIdentifier, &KWMediaGroup::typeIdentifier, &KWMediaGroup::setTypeIdentifier);
  info.property(Keys::childGroups, &KWMediaGroup::childGroups);
  info.property(Keys::mediaObjects, &KWMediaGroup::mediaObjects);
}
