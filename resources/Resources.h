#pragma once

#include <QString>

// Paths of the embedded pictures and agreement text. Linking the `resources` library
// registers them; no initialisation call is needed.
namespace Resources {

// ":/images/<resourceId>.png": the picture with that resource ID.
QString ImagePath(int resourceId);
// ":/text/agreement.txt": the agreement text, one paragraph ending in a carriage return.
QString AgreementTextPath();

}  // namespace Resources
