// The shield bubble around a fighter: invisible until hit. Each live impact lights a ripple of
// hexagon-like cells around its point; a collapse sends a bright front out from its centre.
#pragma render additive no_depth_write cull_none
uniform vec3 shield_color = vec3(0.4, 0.8, 1.0);
uniform float falloff = 1.0;
uniform float cell = 0.5;
uniform float collapse_reach = 5.0;
uniform vec4 impacts[8];
uniform int impact_count = 0;
uniform float activity = 0.0;
uniform float collapse = 0.0;
uniform vec3 collapse_center = vec3(0.0);

#vertex
out vec3 v_local;
void main() {
  v_local = vx_position;
  vx_standard_vertex();
}

#fragment
in vec3 v_local;
void main() {
  vec3 q = v_local / max(cell, 0.01);
  vec3 f = abs(fract(q) - 0.5);
  float grid = smoothstep(0.38, 0.5, max(max(f.x, f.y), f.z));
  float glow = 0.0;
  for (int i = 0; i < 8; ++i) {
    if (i >= impact_count) break;
    float d = length(v_local - impacts[i].xyz);
    float s = impacts[i].w;
    float ring = exp(-pow((d - (1.0 - s) * falloff * 2.0) / max(falloff * 0.5, 0.05), 2.0));
    float fd = d / max(falloff, 0.05);
    glow += s * (exp(-fd * fd) * 1.2 + ring * 0.6);
  }
  if (collapse > 0.0) {
    float d = length(v_local - collapse_center);
    float front = (1.0 - collapse) * collapse_reach;
    glow += collapse * 2.0 * exp(-pow((d - front) / max(cell * 2.0, 0.1), 2.0));
  }
  vec3 n = normalize(vx_v_normal);
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float rim = pow(1.0 - abs(dot(n, v)), 3.0) * activity * 0.25;
  float a = clamp(glow * (0.35 + grid * 0.65) + rim, 0.0, 3.0);
  vx_frag_color = vec4(shield_color * a, 1.0);
}
