#version 120
// Vertex stage of "Bump Mapping": eye-space position and tangent frame, the
// world position for the environment, the clip position for the screen-space
// inputs (deferred shadows, the gradient overlay) and the placed texture
// coordinate.
attribute vec3 tangent;
uniform mat4 worldViewProj;
uniform mat4 worldView;
uniform mat4 world;
uniform mat4 textureMatrix;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec4 clipPosition;
varying vec2 uv;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    clipPosition = gl_Position;
    eyePosition = (worldView * gl_Vertex).xyz;
    eyeNormal = normalize((worldView * vec4(gl_Normal, 0.0)).xyz);
    vec3 t = length(tangent) > 0.0 ? tangent : vec3(1.0, 0.0, 0.0);
    eyeTangent = normalize((worldView * vec4(t, 0.0)).xyz);
    worldPosition = (world * gl_Vertex).xyz;
    worldNormal = normalize((world * vec4(gl_Normal, 0.0)).xyz);
    uv = (textureMatrix * vec4(gl_MultiTexCoord0.xy, 0.0, 1.0)).xy;
}
