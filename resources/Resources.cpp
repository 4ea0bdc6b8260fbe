/*
 * Returns the fixed resource path of the embedded agreement text.
 */
#include "Resources.h"

namespace Resources {

QString AgreementTextPath() {
    return QStringLiteral(":/text/agreement.txt");
}

}  // namespace Resources
