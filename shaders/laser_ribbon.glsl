// A fighter beam: a flat ribbon turned toward the eye, its length along local Y (the quad
// spans -0.5..0.5 in X and Y; the node stretches it). A hot white core down its middle in a
// soft coloured sheath; a flash (pulse_pos along the beam, 0 at the muzzle, -1 = none) runs
// out to the target once per shot.
#pragma render additive no_depth_write cull_none
uniform vec4 beam_color = vec4(1.0, 0.3, 0.2, 1.0);
uniform float brightness = 1.0;
uniform float pulse_pos = -1.0;
uniform float pulse_amt = 0.0;

#vertex
out vec2 ribbon_p;
void main() {
  vx_standard_vertex();
  ribbon_p = vec2(vx_position.x * 2.0, vx_position.y + 0.5);  // across -1..1, along 0..1
}

#fragment
in vec2 ribbon_p;
void main() {
  float across = abs(ribbon_p.x);
  float sheath = exp(-across * across * 9.0);
  float core = exp(-across * across * 120.0);
  float flash = 0.0;
  if (pulse_pos >= 0.0) {
    float d = ribbon_p.y - pulse_pos;
    flash = exp(-d * d * 400.0) * pulse_amt;
  }
  vec3 col = beam_color.rgb * sheath * 1.4 + vec3(1.0) * core * 1.6 + mix(beam_color.rgb, vec3(1.0), 0.6) * flash * sheath * 3.0;
  float a = clamp((sheath * 0.8 + core) * brightness + flash * sheath, 0.0, 1.0);
  vx_frag_color = vec4(col * brightness, a);
}
