#pragma once

#include <QString>

// The embedded pictures (":/images/<ID>.png", read by ResourceFork::GetPicture) and the
// agreement text. Linking the `resources` library registers them; no initialisation call
// is needed.
namespace Resources {

// ":/text/agreement.txt": the agreement text, one paragraph ending in a carriage return.
QString AgreementTextPath();

}  // namespace Resources
