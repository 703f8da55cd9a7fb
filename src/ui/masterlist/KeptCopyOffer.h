#pragma once

#include <string>

namespace trawlix {

class BrowserControl;
class MasterListPanel;

// Why a load failed, when it failed the way a page the web has lost does: no such host, no
// network, 404 Not Found or 410 Gone. Empty for any other outcome. domain and code as Qt
// WebEngine reports them (QWebEngineLoadingInfo::ErrorDomain and errorCode).
std::string LostPageReason(int domain, int code);

// When a page that browser loads at the top level fails as a lost page does, and the master list
// keeps a copy of it, the panel offers that copy (after the engine's report has run its course).
void OfferKeptCopiesOnFailedLoads(BrowserControl &browser, MasterListPanel &panel);

}  // namespace trawlix
