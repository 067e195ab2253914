// VNCharacter: a person on the stage, script type "Character" (made by the environment from an
// envCharacter row, never by a script). Its picture is a body layer showing the pose's body image
// with the face merged onto it, placed by the stage's perspective at its x and depth and anchored at
// its bottom centre; an emotion mark can stand one step in front of it. Every setter only records;
// change builds the layers. The body image without face is cached, so a face change never reads
// the body file again.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "scenario/stage/VNTalkObject.h"

class VNLayer;
struct ImageBuffer;

class VNCharacter : public VNTalkObject {
 public:
  enum { STATE_ON_STAGE = 0, STATE_FACE_ONLY = 1, STATE_OFF_STAGE = 2 };
  enum { FACE_DEPTH = -9999 };  // the depth that composes the message-window face (size code 9999)

  VNCharacter(VNEngine* engine, VNEnvironment* environment, const char* name, const char* voiceBase);
  ~VNCharacter() override;

  const char* typeName() const override;  // "Character"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;  // the body layer's
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) override;
  void reset() override;
  void cancelPending() override;
  void updatePosition(int time, bool fromOld) override;
  void hide() override;
  void swap(IScriptThread* caller) override;
  void applyLevel() override;
  VNMessageWindow* getMessageWindow() override;  // its own, else the environment's
  void showName(IScriptThread* caller, const char* name) override;

  // The tables of the character, filled by the constructor.
  void setBase(int baseId, const char* filename, int emoX, int emoY, bool emoRev);
  void addPose(const char* name, int baseId, int dressId);
  void addFace(const char* name, int baseId, int faceId);
  void addPoseFace(const char* name, const char* poseName, const char* faceName);
  void setYOffset(int depthIndex, int yOffset);

  bool setPoseByName(const char* name);
  bool setPoseById(int index);
  bool setFaceByName(const char* name);
  bool setFaceById(int index);
  bool setPoseFace(const char* name);
  bool setPosition(const char* name, int time, const char* fromName, int opacity, int fromOpacity);
  void setX(int x, int time);
  bool setZ(int depthIndex);
  bool setEmotion(const char* name, int time);
  void clearEmotion();

  // The body and face image names at a depth; false when the pose, its base or the depth does not
  // resolve (outputs then 0 and empty).
  bool composeImageNames(int depth, int* emoX, int* emoY, bool* emoRev, std::string* body, std::string* face);
  void computePosition(int x, int depth, int* sx, int* sy);
  void updateFaceImage(int state);

  const std::string& name() const { return name_; }
  int stageState() const { return state_; }
  int x() const { return x_; }
  int pose() const { return pose_; }
  int face() const { return face_; }
  VNLayer* bodyLayer() const { return bodyLayer_; }
  VNLayer* emotionLayer() const { return emotionLayer_; }
  int emotionIndex() const { return emotionIndex_; }

  enum {
    METHOD_SET_POSE = 0,
    METHOD_SET_FACE = 1,
    METHOD_SET_POSITION = 2,
    METHOD_SET_EMOTION = 3,
    METHOD_GET_POSE = 4,
    METHOD_SET_X = 5,
    METHOD_SET_Z = 6,
    METHOD_ADD_Y_OFFSET = 7,
  };

 private:
  struct Base {
    std::string filename;  // image name prefix
    int emoX = 0, emoY = 0;  // emotion point from the body's bottom centre, y upward
    bool emoRev = false;     // reversed emotion image and mirrored x
  };
  struct Pose {
    int baseId = 0;
    int dressId = 0;
  };

  // The emotion mark's offset from the body's anchor at the current depth; false without a mark.
  bool emotionOffset(int* ex, int* ey);
  // Makes the pending emotion mark (when effects may play), or moves the mark to a new body.
  void showEmotion(bool newBody);

  static const MethodEntry kMethodTable[];

  std::string name_;
  std::map<int, int> yOffsets_;        // depth z -> y offset
  int bodyWidth_ = 0, bodyHeight_ = 0;
  VNLayer* bodyLayer_ = nullptr;       // one reference, or null
  ImageBuffer* bodyCache_ = nullptr;   // owned: the body without face, the layer's size
  // By base id: ids come from data, so a map keeps a negative or huge id from indexing memory.
  std::map<int, Base> bases_;
  std::vector<Pose> poses_;            // by pose index
  std::vector<std::map<int, int>> faces_;  // by face index: base id -> face id
  std::map<std::string, int> poseNames_;   // -> pose index, in order of first appearance
  std::map<std::string, int> faceNames_;   // -> face index
  std::map<std::string, int> poseFaces_;   // -> face index | pose index << 16
  int prevX_ = 0, x_ = 0;              // stage x
  int moveTime_ = 0;                   // ms
  bool explicitStart_ = false;         // the move starts from a named position
  int prevState_ = STATE_OFF_STAGE, state_ = STATE_OFF_STAGE;
  int prevDepth_;
  int prevFace_ = 0, face_ = 0;
  int prevPose_ = 0, pose_ = 0;
  int emoPointX_ = 0, emoPointY_ = 0;  // of the pose's base, set at each composition
  bool emoPointRev_ = false;
  int faceEmoX_ = 0, faceEmoY_ = 0;    // the same for the message-window face
  bool faceEmoRev_ = false;
  VNLayer* emotionLayer_ = nullptr;    // one reference, or null
  bool emotionChanged_ = false;
  int emotionIndex_ = -1;              // into the environment's emotion table
  int emotionTime_ = -1;               // ms; -1 = the emotion action's standard time
};
