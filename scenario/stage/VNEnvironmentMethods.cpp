// VNEnvironment: the script methods of the type "Environment".
#include "scenario/stage/VNEnvironment.h"

// PLACEHOLDER: the environment's own method table and its invoke replace these; until then it
// answers the methods of its bases.
void VNEnvironment::mergeMethodTables(VNMethodMap& map) { VNTalkObject::mergeMethodTables(map); }
void VNEnvironment::invoke(IScriptThread* args, int id) { VNTalkObject::invoke(args, id); }
