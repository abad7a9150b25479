#version 120
varying float depth;
void main()
{
    gl_FragColor = vec4(clamp(depth, 0.0, 1.0), 0.0, 0.0, 1.0);
}
