/*
 * Binds each key of a picture to its getter and setter, so that code holding only a key can read
 * or write the field; the media type travels as a number, the others as text.
 */
#include "Browsers/KWMediaObject.h"

VL_DEFINE_OBJECT(KWMediaObject, vl::Object)

void KWMediaObject::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::identifier, &KWMediaObject::identifier, &KWMediaObject::setIdentifier);
  info.property(Keys::mediaSourceIdentifier, &KWMediaObject::mediaSourceIdentifier,
                &KWMediaObject::setMediaSourceIdentifier);
  info.property(Keys::name, &KWMediaObject::name, &KWMediaObject::setName);
  info.property(Keys::URL, &KWMediaObject::URL, &KWMediaObject::setURL);
  info.property(Keys::originalURL, &KWMediaObject::originalURL, &KWMediaObject::setOriginalURL);
  info.property(Keys::mediaType, &KWMediaObject::mediaType, &KWMediaObject::setMediaType);
}
