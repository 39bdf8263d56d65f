#pragma once

class QCoreApplication;

// The wording catalogue built into the program: the texts in the code name another
// desktop's things, the catalogue gives the words of this one. Languages other than
// English are further catalogues, chosen by the user's locale.
namespace Wording {

// Installs the catalogue for the user's language, else the English one. Returns false
// when no catalogue is built in, which leaves the texts as written.
bool install(QCoreApplication &application);

} // namespace Wording
