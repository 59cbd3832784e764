/*
 * Feeds SHA-256, field by field in button order, with each picture's name and then its file's
 * bytes, or a "(missing)" marker when the file cannot be opened. A change of content, of presence
 * or of the name lists therefore changes the digest.
 */
#include "testing/reference_pictures.h"

#include "testing/rating_fields.h"

#include <QCryptographicHash>
#include <QFile>

namespace ReferencePictures {

QString digest(const QString& imagesFolder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < RatingFields::kCount; ++i) {
        for (const QString& name : RatingFields::pictures(RatingFields::tag(i))) {
            if (name.isEmpty())
                continue;
            hash.addData(name.toUtf8());
            // A NUL after the name and after the content keeps each part apart, so a name's end
            // cannot run into the bytes that follow.
            hash.addData(QByteArrayView("\0", 1));
            QFile file(imagesFolder + name);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            else
                hash.addData(QByteArrayView("(missing)"));
            hash.addData(QByteArrayView("\0", 1));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace ReferencePictures
