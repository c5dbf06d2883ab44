/*
 * Binds the encoder core to the component: the core's events are pointed here, each Action or
 * FileName write passes the core's result to Raise, and progress reaches OnProgress when one is
 * bound.
 */
#include "internet/extra/TinetNetCode.h"

TinetNetCode::TinetNetCode(TComponent* owner, bool designing) : TInetComponent(owner, designing) {
    CNetCode* core = new CNetCode;
    core->Events = this;
    AttachCore(core, "NetCode");
}

TinetNetCode::~TinetNetCode() { DetachCore(); }

void TinetNetCode::SetAction(TNTCActions action) { Raise(Engine().DoAction(action)); }

void TinetNetCode::SetFileName(const AnsiString& name) { Raise(Engine().SetFileName(name)); }

void TinetNetCode::FireProgress(int percent) {
    if (!OnProgress) return;
    Guarded("encoder progress event", [&] { OnProgress(this, percent); });
}
