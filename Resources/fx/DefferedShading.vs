#version 120
// The object's position in the shadow projection of each of the first four lights.
uniform mat4 worldViewProj;
uniform mat4 world;
uniform mat4 texViewProj[4];
varying vec4 shadowUV0;
varying vec4 shadowUV1;
varying vec4 shadowUV2;
varying vec4 shadowUV3;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    vec4 w = world * gl_Vertex;
    shadowUV0 = texViewProj[0] * w;
    shadowUV1 = texViewProj[1] * w;
    shadowUV2 = texViewProj[2] * w;
    shadowUV3 = texViewProj[3] * w;
}
