#include "Resources.h"

namespace Resources {

QString ImagePath(int resourceId) {
    return QStringLiteral(":/images/%1.png").arg(resourceId);
}

QString AgreementTextPath() {
    return QStringLiteral(":/text/agreement.txt");
}

}  // namespace Resources
