/*
 * Places and sizes the camera that renders a light's shadow texture. Point lights and spotlights
 * get a square perspective view from the light, while a directional light gets an orthographic
 * window around the visible part of the wall. That second path finds the visible rectangle in wall
 * space, merges the bounds of wall and casters, measures their depth along the light, moves the
 * camera and finally sets the window. The order matters, because the depths are read from the
 * first placement and the window from the second. Scene managers other than CVLSceneManager are
 * left alone, as the caster material is chosen through that class.
 */
#include "Ogre/CShadowCameraSetup.h"

#include <clipper.hpp>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Ogre/CVLSceneManager.h"

using Ogre::Matrix4;
using Ogre::Vector3;
using Ogre::Vector4;

// z must have unit length, since the parallel test compares a dot product with 1. For z = (1,0,0)
// the result is x = (0,0,-1) and y = (0,1,0), so up stays up.
Ogre::Quaternion CShadowCameraSetup::orientationAlong(const Vector3& z) {
  Vector3 up = Vector3::UNIT_Y;
  // With up parallel to z the cross product would be zero and leave no x axis.
  if (std::fabs(up.dotProduct(z)) >= 1.f) up = Vector3::UNIT_Z;
  const Vector3 x = up.crossProduct(z).normalisedCopy();
  const Vector3 y = z.crossProduct(x).normalisedCopy();
  return Ogre::Quaternion(x, y, z);
}

namespace {

// Affine matrices give w = 1 and the division changes nothing; a w of 0 returns the undivided
// point instead of infinities.
Vector3 project(const Matrix4& m, const Vector3& p) {
  const Vector4 r = m * Vector4(p.x, p.y, p.z, 1.f);
  return r.w != 0.f ? Vector3(r.x / r.w, r.y / r.w, r.z / r.w) : Vector3(r.x, r.y, r.z);
}

// Shadow cameras hang on scene nodes in this engine version; a free camera
// is placed directly.
void place(Ogre::Camera* cam, const Vector3& position, const Ogre::Quaternion& orientation) {
  // The node's position is relative to its parent, so the world values passed in fit only a node
  // whose parent has no transform of its own.
  if (Ogre::SceneNode* node = cam->getParentSceneNode()) {
    node->setPosition(position);
    node->setOrientation(orientation);
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  cam->setPosition(position);
  cam->setOrientation(orientation);
#pragma GCC diagnostic pop
}

void setCasterMaterial(const Ogre::SceneManager* sm, const Ogre::Light* light) {
  // The engine hands over a const manager, but the material has to change for each light. The
  // static cast relies on the type check at the top of getShadowCamera.
  auto* vsm = const_cast<CVLSceneManager*>(static_cast<const CVLSceneManager*>(sm));
  vsm->setShadowCasterRenderBackFaces(false);
  vsm->setShadowTextureCasterMaterialByLight(light->getType());
}

}  // namespace

void CShadowCameraSetup::getShadowCamera(const Ogre::SceneManager* sm, const Ogre::Camera* cam,
                                         const Ogre::Viewport*, const Ogre::Light* light, Ogre::Camera* texCam,
                                         size_t iteration) const {
  if (!dynamic_cast<const CVLSceneManager*>(sm) || !light || !texCam) return;
  auto* scene = const_cast<Ogre::SceneManager*>(sm);
  // Custom matrices would override the placement and projection set below.
  texCam->setCustomViewMatrix(false);
  texCam->setCustomProjectionMatrix(false);

  if (light->getType() != Ogre::Light::LT_DIRECTIONAL) {
    texCam->setProjectionType(Ogre::PT_PERSPECTIVE);
    Vector3 z;
    // A point light uses two opposite views: the camera looks down its negative z, so iteration 0
    // faces -Z and the others +Z. A spotlight looks from its position towards the world origin,
    // whatever its own direction: at (0,0,10) it looks along -Z.
    if (light->getType() == Ogre::Light::LT_POINT)
      z = iteration == 0 ? Vector3::UNIT_Z : Vector3::NEGATIVE_UNIT_Z;
    else
      z = light->getDerivedPosition().normalisedCopy();
    setCasterMaterial(sm, light);
    place(texCam, light->getDerivedPosition(), orientationAlong(z));
    texCam->setAspectRatio(1);
    texCam->setNearClipDistance(0.01f);
    // A light 10 units from the origin gets a far plane at 41.
    // CVLSceneManager::_findVisibleObjects sets 100 instead when it collects casters for a
    // perspective camera.
    texCam->setFarClipDistance(4.1f * light->getDerivedPosition().length());
    return;
  }

  // A provisional range, which serves the caster search below and stays in force when there is no
  // wall.
  texCam->setFarClipDistance(300);
  texCam->setNearClipDistance(0.0001f);
  const Vector3 z = (-light->getDerivedDirection()).normalisedCopy();
  // The culling camera is detached before it is destroyed, so texCam never points at a dead
  // frustum.
  if (auto* culling = dynamic_cast<Ogre::Camera*>(texCam->getCullingFrustum())) {
    texCam->setCullingFrustum(nullptr);
    scene->destroyCamera(culling);
  }
  setCasterMaterial(sm, light);
  place(texCam, light->getDerivedPosition(), orientationAlong(z));
  texCam->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
  texCam->setFOVy(Ogre::Radian(Ogre::Math::HALF_PI));
  if (!sm->hasEntity("WallEntity")) return;
  Ogre::Entity* wall = sm->getEntity("WallEntity");
  Ogre::SceneNode* wallNode = wall->getParentSceneNode();
  if (!wallNode) return;

  const Ogre::AxisAlignedBox& local = wall->getBoundingBox();
  // The whole wall is the starting rectangle and remains so without a main camera, with a corner
  // ray that misses, or with an empty intersection.
  float rMinX = local.getMinimum().x, rMaxX = local.getMaximum().x;
  float rMinY = local.getMinimum().y, rMaxY = local.getMaximum().y;
  const float rz = local.getMinimum().z;
  Matrix4 W;
  W.makeTransform(wallNode->_getDerivedPosition(), wallNode->_getDerivedScale(), wallNode->_getDerivedOrientation());
  // Takes hits back to wall space, where the wall is an axis-aligned rectangle.
  const Matrix4 Winv = W.inverse();
  const Ogre::Plane wallPlane(wallNode->_getDerivedOrientation() * Vector3::UNIT_Z, wallNode->_getDerivedPosition());

  // The part of the wall the main camera sees.
  if (cam) {
    // The corners run around the viewport, so the outline does not cross itself.
    const std::array<std::pair<float, float>, 4> corners{{{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}};
    ClipperLib::Path seen;
    bool allHit = true;
    for (const auto& [cx, cy] : corners) {
      const Ogre::Ray ray = cam->getCameraToViewportRay(cx, cy);
      const auto hit = ray.intersects(wallPlane);
      // One missing corner leaves the seen area unbounded, so no clipping is tried.
      if (!hit.first) {
        allHit = false;
        break;
      }
      const Vector3 p = project(Winv, ray.getPoint(hit.second));
      // Clipper works on integers; the factor keeps seven decimals (1.5 becomes 15000000) and is
      // divided out again afterwards.
      seen.emplace_back(static_cast<ClipperLib::cInt>(p.x * 1e7), static_cast<ClipperLib::cInt>(p.y * 1e7));
    }
    if (allHit) {
      const ClipperLib::Path rect{{static_cast<ClipperLib::cInt>(rMinX * 1e7), static_cast<ClipperLib::cInt>(rMinY * 1e7)},
                                  {static_cast<ClipperLib::cInt>(rMaxX * 1e7), static_cast<ClipperLib::cInt>(rMinY * 1e7)},
                                  {static_cast<ClipperLib::cInt>(rMaxX * 1e7), static_cast<ClipperLib::cInt>(rMaxY * 1e7)},
                                  {static_cast<ClipperLib::cInt>(rMinX * 1e7), static_cast<ClipperLib::cInt>(rMaxY * 1e7)}};
      ClipperLib::Clipper clipper;
      clipper.AddPath(seen, ClipperLib::ptSubject, true);
      clipper.AddPath(rect, ClipperLib::ptClip, true);
      ClipperLib::Paths result;
      // Even-odd filling ignores the winding, which reverses when the camera sees the wall from
      // behind.
      clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
      if (!result.empty() && !result[0].empty()) {
        // Keeps only the bounding rectangle of the overlap: a wall from -10 to 10 seen from -4 to
        // 14 gives -4 to 10.
        ClipperLib::cInt x0 = result[0][0].X, x1 = x0, y0 = result[0][0].Y, y1 = y0;
        for (size_t k = 0; k < std::min<size_t>(2, result.size()); ++k)
          for (const auto& p : result[k]) {
            x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
          }
        rMinX = static_cast<float>(x0 / 1e7), rMaxX = static_cast<float>(x1 / 1e7);
        rMinY = static_cast<float>(y0 / 1e7), rMaxY = static_cast<float>(y1 / 1e7);
      }
    }
  }

  // The casters' bounds, merged with the wall's box in world space.
  Ogre::VisibleObjectsBoundsInfo casters;
  if (sm->hasEntity("mainObject")) {
    if (Ogre::SceneNode* node = sm->getEntity("mainObject")->getParentSceneNode()) {
      try {
        // The queue is thrown away; only the bounds gathered in casters are wanted. If they stay
        // empty, the merge below leaves the wall's box as it is.
        Ogre::RenderQueue queue;
        node->_findVisibleObjects(texCam, &queue, &casters, true, sm->getDisplaySceneNodes(), true);
      } catch (const Ogre::Exception&) {
        casters.reset();
      }
    }
  }
  Ogre::AxisAlignedBox box = local;
  box.transform(W);
  box.merge(casters.aabb);

  texCam->setOrthoWindow(1, 1);
  const Matrix4 V = texCam->getViewMatrix();
  const Vector3 mn = box.getMinimum(), mx = box.getMaximum();
  const std::array<Vector3, 4> diag{{mx, mn, Vector3(mx.x, mn.y, mn.z), Vector3(mn.x, mx.y, mx.z)}};
  std::array<float, 4> depth{};
  for (size_t k = 0; k < 4; ++k) depth[k] = (V * diag[k]).z;
  // Depths of -5 and -15 on one diagonal and -8 and -12 on the other give s = 11, near 0.011 and
  // far 13. The lower bound keeps the near plane above zero for a flat box.
  const float s = 1.1f * std::max(std::fabs(depth[0] - depth[1]), std::fabs(depth[2] - depth[3]));
  texCam->setNearClipDistance(s < 0.001f ? 0.001f : 0.001f * s);
  texCam->setFarClipDistance(s + 2);

  const Vector3 centreLocal((rMinX + rMaxX) / 2, (rMinY + rMaxY) / 2, rz);
  Vector3 centreView = V * (W * centreLocal);
  // View z grows towards the camera, so this stands one unit in front of the nearest measured
  // corner. In the example the camera goes to -4, and the corner at -15 is 11 away, within the far
  // plane.
  centreView.z = 1 + *std::max_element(depth.begin(), depth.end());
  place(texCam, V.inverse() * centreView, orientationAlong(z));

  // The view matrix is read again because the camera has just moved.
  const Matrix4 VW = texCam->getViewMatrix() * W;
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (const auto& c : {Vector3(rMinX, rMinY, rz), Vector3(rMaxX, rMinY, rz), Vector3(rMaxX, rMaxY, rz),
                        Vector3(rMinX, rMaxY, rz)}) {
    const Vector3 p = project(VW, c);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // The camera is centred on the rectangle, so a symmetric window of this size encloses it. The
  // floor prevents an empty window when the light runs along the wall.
  texCam->setOrthoWindow(std::max(maxX - minX, 1e-4f), std::max(maxY - minY, 1e-4f));
}
